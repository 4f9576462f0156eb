#pragma once

namespace quorix::chat {

// Registers the stored forms of the chat and profile records under their fixed type ids
// 0 to 10. Field indices and type ids never change; retired indices are never reused.
void registerRecordAdapters();

}  // namespace quorix::chat
