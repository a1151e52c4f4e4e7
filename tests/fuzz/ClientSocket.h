#pragma once

#include <httplib.h>

namespace vesk::fuzz {

// A peer that goes away mid-send must be an error result, not a signal that ends the run.
void ignoreBrokenPipes();

// Tells the peer that nothing more will be sent, while its reply can still be read.
void finishSending(socket_t sock);

}  // namespace vesk::fuzz
