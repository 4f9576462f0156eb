#pragma once

namespace quorix::links {

// Starts receiving the command lines and links that reach the running app, its own
// command line first.
void listenForIncomingLinks();

}  // namespace quorix::links
