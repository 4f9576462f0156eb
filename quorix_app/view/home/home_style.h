#pragma once

namespace quorix::view {

// Adds the home screen's own look (input bar, message field, chat-type pill, search results)
// to the screen's styles once; the theme's colours come through its named colours.
void installHomeStyle();

}  // namespace quorix::view
