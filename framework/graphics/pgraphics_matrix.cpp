// Matrices, camera and projection: the model-matrix stack, the frame's default camera and perspective,
// camera blocks, the flush before a view change, and model, screen and world coordinates.
#include "framework/graphics/pgraphics.h"

namespace ostrel {

void PGraphics::reset_mvp_matrices() {}

void PGraphics::restore_mvp_matrices() {}

void PGraphics::popMatrix() {}

void PGraphics::printMatrix(const glm::mat4&) {}

void PGraphics::printMatrix() {}

void PGraphics::pushMatrix() {}

void PGraphics::resetMatrix() {}

void PGraphics::rotateX(float) {}

void PGraphics::rotateY(float) {}

void PGraphics::rotateZ(float) {}

void PGraphics::rotate(float) {}

void PGraphics::rotate(float, float, float, float) {}

void PGraphics::scale(float) {}

void PGraphics::scale(float, float) {}

void PGraphics::scale(float, float, float) {}

void PGraphics::translate(float, float, float) {}

void PGraphics::beginCamera() {}

void PGraphics::endCamera() {}

void PGraphics::camera() {}

void PGraphics::camera(float, float, float, float, float, float, float, float, float) {}

void PGraphics::frustum(float, float, float, float, float, float) {}

void PGraphics::ortho() {}

void PGraphics::ortho(float, float, float, float, float, float) {}

void PGraphics::perspective() {}

void PGraphics::perspective(float, float, float, float) {}

void PGraphics::printCamera() {}

void PGraphics::printProjection() {}

float PGraphics::modelX(float, float, float) { return 0.0f; }

float PGraphics::modelY(float, float, float) { return 0.0f; }

float PGraphics::modelZ(float, float, float) { return 0.0f; }

float PGraphics::screenX(float, float, float) { return 0.0f; }

float PGraphics::screenY(float, float, float) { return 0.0f; }

float PGraphics::screenZ(float, float, float) { return 0.0f; }

void PGraphics::auto_flush_on_matrix_change() {}

void PGraphics::update_view_matrix(const glm::mat4&) {}

void PGraphics::update_projection_matrix(const glm::mat4&) {}

void PGraphics::to_world_space(glm::vec3&) const {}

void PGraphics::to_screen_space(glm::vec3&) const {}

glm::vec2 PGraphics::project_to_screen(const glm::vec4&) const { return glm::vec2(0.0f); }

}  // namespace ostrel
