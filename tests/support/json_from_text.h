// JSON objects for tests, written as text.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "framework/json/json_text.h"
#include "framework/json/json_value.h"

// The object written in `text` (the test fails on malformed text).
inline ostrel::JSONObject parse_json(const std::string& text) {
    ostrel::JsonCursor cursor{text};
    try {
        return *ostrel::parse_json_document_object(cursor);
    } catch (const std::exception& e) {
        ADD_FAILURE() << text << ": " << e.what();
        return {};
    }
}
