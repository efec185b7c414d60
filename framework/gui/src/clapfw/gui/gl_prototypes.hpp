#pragma once
// OpenGL declarations for the ImGui OpenGL3 renderer and the window core.
//
// On Linux libGL (GLVND) exports every core entry point up to 4.6 and resolves
// it against the context current on the calling thread, so taking the
// prototypes straight from the system headers needs no loader and no
// process-wide function table.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
