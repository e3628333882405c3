/*
 * Default download and request callbacks that do nothing, for states that ignore them.
 */
#include "app/state.h"

void State::OnFileDownloaded(int32_t, std::string, std::string) {}

void State::OnRequestDone(int32_t, std::string, const char*, uint32_t, std::string) {}
