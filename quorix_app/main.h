#pragma once

namespace quorix {

namespace engine {
class EngineView;
}

// The application's entry point, run by the engine once its view is in the window.
void main(engine::EngineView& view);

}  // namespace quorix
