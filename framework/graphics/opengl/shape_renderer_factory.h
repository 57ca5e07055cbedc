// Where an OpenGL 3.3 graphics gets its shape renderer: the one place that names the renderer class.
#pragma once

#include <memory>

#include "framework/graphics/ushape_renderer.h"

namespace ostrel {

// A new shape renderer for one OpenGL 3.3 graphics, owned by it.
std::unique_ptr<UShapeRenderer> make_shape_renderer();

}  // namespace ostrel
