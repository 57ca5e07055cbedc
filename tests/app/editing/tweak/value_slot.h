// A float owned by a test, reached through a parameter as an entity's field would be.
#pragma once

#include <limits>

#include "app/entities/tweak_parameter.h"

struct ValueSlot {
    float value = -99;
    int sets = 0;
    TweakParameter parameter;

    explicit ValueSlot(float min = -std::numeric_limits<float>::infinity(),
                       float max = std::numeric_limits<float>::infinity(), float scale = 1) {
        parameter.name = "VALUE";
        parameter.get = [this] { return value; };
        parameter.set = [this](float v) {
            value = v;
            ++sets;
        };
        parameter.min = min;
        parameter.max = max;
        parameter.entry_scale = scale;
    }
    ValueSlot(const ValueSlot&) = delete;
    ValueSlot& operator=(const ValueSlot&) = delete;
};
