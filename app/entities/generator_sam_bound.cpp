/*
 * Adds up the memory that the voices' rendered speech takes and refuses a change that would carry
 * the live scene past the bound. A change is tried on the scene itself, measured before and after,
 * and undone if it fails; the measure each voice keeps makes the second pass cheap.
 */
#include "app/entities/generator_sam_bound.h"

#include <vector>

#include "app/entities/generator_sam.h"
#include "app/scene/audio_pass.h"
#include "app/scene/room.h"
#include "app/shell/display_text.h"
#include "framework/console/console.h"

uint64_t project_speech_bound = max_project_speech_bytes;

namespace {

// The speech voices among entities, in their order.
std::vector<KelvaneGeneratorSAM*> voices_among(const std::vector<KelvaneEntity*>& entities) {
    std::vector<KelvaneGeneratorSAM*> voices;
    for (KelvaneEntity* e : entities) {
        if (auto* voice = dynamic_cast<KelvaneGeneratorSAM*>(e)) voices.push_back(voice);
    }
    return voices;
}

}  // namespace

uint64_t room_speech_bytes(const KelvaneRoom& room, uint64_t limit, size_t* voices) {
    std::vector<KelvaneEntity*> entities;
    room.collect_contained_entities(entities);
    const std::vector<KelvaneGeneratorSAM*> found = voices_among(entities);
    // Counted before the summing, so the number is complete even when the sum stops early.
    if (voices) *voices = found.size();
    uint64_t total = 0;
    for (const KelvaneGeneratorSAM* voice : found) {
        total += voice->speech_bytes();
        // The total returned is then a partial sum: with a limit of 100 and voices of 60, 50 and
        // 40 it is 110.
        if (total > limit) break;
    }
    return total;
}

std::string speech_bound_problem(size_t voices) {
    return "the speech of " + std::to_string(voices) + " voices would take more than the " +
           std::to_string(project_speech_bound >> 20) + " MiB a project may hold";
}

bool keep_within_speech_bound(const std::function<void()>& change, const std::function<void()>& put_back) {
    const uint64_t before = room_speech_bytes(root_room);
    change();
    size_t voices = 0;
    const uint64_t after = room_speech_bytes(root_room, std::numeric_limits<uint64_t>::max(), &voices);
    // A scene past the bound (none the window makes) may still shrink.
    if (after <= project_speech_bound || after <= before) return true;
    put_back();
    ostrel::warning(speech_bound_problem(voices), ". nothing changes.");
    add_osd_console_line("TOO MUCH SPEECH. NOTHING CHANGES");
    return false;
}

void share_speech_measures(KelvaneEntity& source, KelvaneEntity& copy) {
    std::vector<KelvaneEntity*> from{&source}, to{&copy};
    source.collect_contained_entities(from);
    copy.collect_contained_entities(to);
    const std::vector<KelvaneGeneratorSAM*> sources = voices_among(from);
    const std::vector<KelvaneGeneratorSAM*> copies = voices_among(to);
    // Voices are paired by position. A wrong pairing does no harm, as speech_bytes ignores a
    // measure made for another voice, and unpaired copies measure themselves.
    for (size_t i = 0; i < sources.size() && i < copies.size(); ++i) copies[i]->take_measure(*sources[i]);
}
