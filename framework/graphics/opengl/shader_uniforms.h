// The default uniforms of the framework's shader programs, with their looked-up locations.
#pragma once

#include <array>
#include <cstdint>

namespace ostrel {

// Location -2: not looked up yet; -1: the program has no active uniform of that name.
struct ShaderUniform {
    // Lookup results are cached here, so -2 must stay distinct from -1: a name the program lacks
    // is then searched for once, not again on every use.
    int32_t location = -2;
    const char* name = "";
};

// An Index value is the position of its uniform in `entries`, so the enum and the initializer list
// below must keep the same order. A new uniform goes into both at the same place, before COUNT.
struct ShaderUniforms {
    enum Index : int {
        MODEL_MATRIX,
        PROJECTION_MATRIX,
        VIEW_MATRIX,
        VIEW_PROJECTION_MATRIX,
        TEXTURE_UNIT,
        USE_TEXTURE,
        VIEWPORT,
        PERSPECTIVE,
        SCALE,
        NORMAL_MATRIX,
        AMBIENT,
        SPECULAR,
        EMISSIVE,
        SHININESS,
        LIGHT_COUNT,
        LIGHT_POSITION,
        LIGHT_NORMAL,
        LIGHT_AMBIENT,
        LIGHT_DIFFUSE,
        LIGHT_SPECULAR,
        LIGHT_FALLOFF,
        LIGHT_SPOT,
        // Stays last: it equals the number of enumerators before it, now 22, and sizes the array.
        COUNT
    };

    // Matched by position alone: VIEWPORT is 6, so it picks the seventh pair, "u_viewport".
    // Swapping two pairs still compiles but sends values to the wrong uniform. A missing pair
    // would leave a last entry with an empty name.
    std::array<ShaderUniform, COUNT> entries{{{-2, "u_model_matrix"}, {-2, "u_projection_matrix"},
                                              {-2, "u_view_matrix"},  {-2, "u_view_projection_matrix"},
                                              {-2, "u_texture_unit"}, {-2, "u_use_texture"},
                                              {-2, "u_viewport"},     {-2, "u_perspective"},
                                              {-2, "u_scale"},        {-2, "u_normal_matrix"},
                                              {-2, "ambient"},        {-2, "specular"},
                                              {-2, "emissive"},       {-2, "shininess"},
                                              {-2, "lightCount"},     {-2, "lightPosition"},
                                              {-2, "lightNormal"},    {-2, "lightAmbient"},
                                              {-2, "lightDiffuse"},   {-2, "lightSpecular"},
                                              {-2, "lightFalloff"},   {-2, "lightSpot"}}};

    // No bounds check; COUNT is not a valid index.
    ShaderUniform& operator[](Index i) { return entries[static_cast<size_t>(i)]; }
    const ShaderUniform& operator[](Index i) const { return entries[static_cast<size_t>(i)]; }
};

}  // namespace ostrel
