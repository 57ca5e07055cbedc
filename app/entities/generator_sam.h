// The speaking generator: a line of text and voice settings rendered by the speech synthesiser
// into a sample, played like a sampler generator's sample.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/entities/generator_sampler.h"
#include "app/entities/speech/sam.h"
#include "app/entities/text_editable.h"

class KelvaneGeneratorSAM : public KelvaneGeneratorSampler, public KelvaneTextEditable {
public:
    using Renderer = bool (*)(const KelvaneSamVoice&, float, KelvaneSamSample&);
    // The synthesiser in use (tests put a probe in its place).
    static Renderer renderer;

    int speed = 72;    // 1 to 255, larger is slower
    int pitch = 64;    // 0 to 255, larger is lower
    int mouth = 128;   // 0 to 255
    int throat = 128;  // 0 to 255
    bool sing = false;
    bool phonemes = false;  // the text is phoneme text

    // While false, a voice constructed or read starts with silence instead of rendering its text:
    // code holding the scene lock creates voices that way and has them speak once it is free
    // (main thread).
    static bool render_on_creation;

    explicit KelvaneGeneratorSAM(float sample_rate);
    ~KelvaneGeneratorSAM() override;

    std::string type_name() const override { return "generator_sam"; }
    std::string display_name() const override { return "Generator SAM"; }
    std::vector<TweakParameter> get_tweak_parameters() override;
    void serialize(ostrel::JSONObject& json) const override;
    void deserialize(const ostrel::JSONObject& json) override;

    // Renders the text outside the scene lock, then swaps the sample in under it (kelvane_mutex,
    // taken with the drawing's precedence). The caller must
    // not hold kelvane_mutex.
    virtual void speak();
    // An in-place edit finished: speak the new text.
    void text_changed() override { speak(); }

    // The rendering of the current text and settings, or the two-frame silent sample; touches no
    // scene state, so it needs no lock.
    std::unique_ptr<ostrel::SamplerT<float>> render_sample() const;
    // The bytes the rendering of the current text and settings will hold, found without rendering; kept
    // until the text or a setting changes, so measuring a scene again costs only its changed voices.
    uint64_t speech_bytes() const;
    // Takes the measure `other` keeps, for a voice that says what it says (a copy made from it).
    void take_measure(const KelvaneGeneratorSAM& other);
    // Renders and installs the sample without the scene lock: only for a voice that no scene the
    // audio thread plays holds yet (main thread).
    void speak_unplayed();
    // A float parameter over a voice field: whole numbers within [minimum, 255]. Its setters run with
    // the scene lock held, so a change only asks for the voice to speak once the lock is free; a change
    // that would take the scene's speech past its bound is refused.
    TweakParameter voice_tweak_parameter(const std::string& name, int& field, int minimum);
    // A bool parameter over a voice switch (SING, PHONEMES), asking to speak as the float ones do.
    TweakParameter voice_switch_parameter(const std::string& name, bool& field);

private:
    // What the voice spoke when speech_bytes last measured it, and what that measure found.
    mutable KelvaneSamVoice measured_voice_;
    mutable float measured_rate_ = 0;
    mutable uint64_t measured_bytes_ = 0;
    mutable bool measured_ = false;

    KelvaneSamVoice voice() const;
    // A TweakParameter setter's change of a voice field: kept only within the speech bound, then spoken.
    void change_voice(const std::function<void()>& change, const std::function<void()>& put_back);
};

// Speech that waits for the scene lock to be free. A voice renders a changed text and then takes the
// scene lock itself to swap the sound in, so code holding the lock only asks for it by entity id; the
// key and mouse handlers and the frame road run the requests after they unlock.

// Queues the speech voice with this id to speak again (scene lock held).
void request_respeak(int32_t id);
// Queues every speech voice among the entity, its handles and everything nested in it.
void request_respeak_within(KelvaneEntity* entity);
// Speaks every queued voice that still exists; the caller must not hold the scene lock.
void run_respeak_requests();

// While one lives, speech voices made or read start silent (scene lock held); whoever made them
// queues their speech with request_respeak_within.
class KelvaneSilentSpeech {
public:
    KelvaneSilentSpeech();
    ~KelvaneSilentSpeech();
    KelvaneSilentSpeech(const KelvaneSilentSpeech&) = delete;
    KelvaneSilentSpeech& operator=(const KelvaneSilentSpeech&) = delete;

private:
    bool previous_;
};
