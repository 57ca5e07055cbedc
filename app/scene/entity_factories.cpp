/*
 * Builds entities from their JSON by comparing the type string with a fixed set of names, one
 * factory per family. Each factory reads the type through the same helper and ends in the same
 * warning path when no name matches. Only generators and transporters need the context, for the
 * sample rate and, in some generators, the sample lookup. Nothing here keeps a pointer to the new
 * object, so the caller has to take it over.
 */
#include "app/scene/entity_factories.h"

#include <memory>
#include <string>

#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/entities/generator_sam.h"
#include "app/entities/generator_sampler.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"
#include "framework/console/console.h"
#include "framework/json/json_value.h"

namespace {

std::string type_of(const ostrel::JSONObject& json) { return json.hasKey("type") ? json.getString("type") : ""; }

// Shared last step of the four factories: it reports the family and the type, then returns null,
// so callers must test the result before reading more keys into it.
KelvaneEntity* unknown(const char* family, const std::string& type) {
    ostrel::warning("unknown ", family, " type: '", type, "'");
    return nullptr;
}

}  // namespace

KelvaneEntity* kelvane_state_create_generator(const ostrel::JSONObject& json, const KelvaneStateContext& context) {
    const std::string type = type_of(json);
    if (type == "generator_oscillator") return new KelvaneGeneratorOscillator(context.sample_rate);
    if (type == "generator_sampler") {
        const std::string name = json.hasKey("sample_name") ? json.getString("sample_name") : "";
        // The lookup itself may be unset, which is treated like a name it can't find.
        ostrel::SamplerT<float>* player = context.sample_lookup ? context.sample_lookup(name) : nullptr;
        if (!player) ostrel::warning("sample '", name, "' not found. generator is loaded but stays silent.");
        // The unique_ptr deletes the player along with its owner, so the lookup must return an
        // object that nobody else owns. The name is passed on even when the player is null.
        return new KelvaneGeneratorSampler(std::unique_ptr<ostrel::SamplerT<float>>(player), name, context.sample_rate);
    }
    // Takes the lookup itself rather than one player, unlike the sampler above.
    if (type == "generator_room") return new KelvaneGeneratorRoom(context.sample_rate, context.sample_lookup);
    if (type == "generator_sam") return new KelvaneGeneratorSAM(context.sample_rate);
    return unknown("generator", type);
}

KelvaneEntity* kelvane_state_create_listener(const ostrel::JSONObject& json) {
    const std::string type = type_of(json);
    if (type == "listener") return new KelvaneListener();
    if (type == "listener_stereo") return new KelvaneListenerStereo();
    return unknown("listener", type);
}

KelvaneEntity* kelvane_state_create_transporter(const ostrel::JSONObject& json, const KelvaneStateContext& context) {
    const std::string type = type_of(json);
    if (type == "transporter_circle") return new KelvaneTransporterCircle(context.sample_rate);
    if (type == "transporter_ab") return new KelvaneTransporterAB(context.sample_rate);
    if (type == "transporter_path") return new KelvaneTransporterPath(context.sample_rate);
    return unknown("transporter", type);
}

KelvaneEntity* kelvane_state_create_manipulator(const ostrel::JSONObject& json) {
    const std::string type = type_of(json);
    if (type == "manipulator_pitch") return new KelvaneManipulatorPitch();
    if (type == "manipulator_radius") return new KelvaneManipulatorRadius();
    if (type == "manipulator_cutoff") return new KelvaneManipulatorCutoff();
    if (type == "manipulator_volume") return new KelvaneManipulatorVolume();
    if (type == "manipulator_q") return new KelvaneManipulatorQ();
    if (type == "manipulator_trigger") return new KelvaneManipulatorTrigger();
    return unknown("manipulator", type);
}
