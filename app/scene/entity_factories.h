// Entity factories: turn one entity JSON object into a new entity of the class its "type" names
// (null, with a warning, for an unknown type). The caller reads the entity's own keys afterwards.
#pragma once

#include "app/scene/room.h"

namespace ostrel {
class JSONObject;
}
class KelvaneEntity;

KelvaneEntity* kelvane_state_create_generator(const ostrel::JSONObject& json, const KelvaneStateContext& context);
KelvaneEntity* kelvane_state_create_listener(const ostrel::JSONObject& json);
KelvaneEntity* kelvane_state_create_transporter(const ostrel::JSONObject& json, const KelvaneStateContext& context);
KelvaneEntity* kelvane_state_create_manipulator(const ostrel::JSONObject& json);
