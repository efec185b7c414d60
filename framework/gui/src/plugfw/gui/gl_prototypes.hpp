#pragma once
// OpenGL declarations for the ImGui OpenGL3 renderer and the window core.
//
// On Linux libGL (GLVND) exports every core entry point up to 4.6 and resolves
// it against the context current on the calling thread, so taking the
// prototypes straight from the system headers needs no loader and no
// process-wide function table. Windows' opengl32.dll exports OpenGL 1.1 only;
// the rest comes from each GUI thread's own table (win32/gl_functions.hpp).

#ifdef _WIN32
#include <plugfw/gui/win32/gl_functions.hpp>
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#endif
