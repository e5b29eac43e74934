/*
 * Registers one shared SpeechControl in the state store and looks it up through the app's state,
 * so every request sees the same permit, watermark and active slot.
 */
#include "desktop/speech_control.hpp"

namespace corvane::speech {

void register_speech_control(StateStore& store) { store.manage(std::make_shared<SpeechControl>()); }

SpeechControl& speech_control(const AppHandle& app) { return app->state().require<SpeechControl>(); }

}  // namespace corvane::speech
