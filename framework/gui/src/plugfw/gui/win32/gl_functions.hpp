#pragma once
// OpenGL above 1.1 on Windows, for the ImGui OpenGL3 renderer and the window core.
//
// opengl32.dll exports OpenGL 1.1 only; later entry points come from
// wglGetProcAddress and belong to the context that was current when they were
// asked for. ImGui's bundled loader keeps one table for the whole process and
// rewrites it whenever a window opens, so two GUI threads would race on it.
// Here every GUI thread looks up its own table right after making its context
// current, and the gl* names below resolve through the calling thread's table.

#include "windows_api.hpp"

#include <GL/gl.h>
#include <GL/glext.h>

// Every entry point the renderer uses beyond OpenGL 1.1. The last column says
// whether OpenGL 3.0 must have it; the others the renderer uses only on the
// versions that have them.
#define PLUGFW_GL_FUNCTIONS(X)                                         \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, true)                     \
    X(PFNGLATTACHSHADERPROC, AttachShader, true)                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer, true)                           \
    X(PFNGLBINDSAMPLERPROC, BindSampler, false)                        \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, true)                 \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation, true)                     \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate, true)     \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate, true)             \
    X(PFNGLBUFFERDATAPROC, BufferData, true)                           \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData, true)                     \
    X(PFNGLCLIPCONTROLPROC, ClipControl, false)                        \
    X(PFNGLCOMPILESHADERPROC, CompileShader, true)                     \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, true)                     \
    X(PFNGLCREATESHADERPROC, CreateShader, true)                       \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, true)                     \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, true)                     \
    X(PFNGLDELETESHADERPROC, DeleteShader, true)                       \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, true)           \
    X(PFNGLDETACHSHADERPROC, DetachShader, true)                       \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex, false)  \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, true) \
    X(PFNGLGENBUFFERSPROC, GenBuffers, true)                           \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, true)                 \
    X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation, true)             \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, true)             \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, true)                       \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, true)               \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, true)                         \
    X(PFNGLGETSTRINGIPROC, GetStringi, true)                           \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, true)           \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, true)                         \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, true)                       \
    X(PFNGLUNIFORM1IPROC, Uniform1i, true)                             \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, true)               \
    X(PFNGLUSEPROGRAMPROC, UseProgram, true)                           \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, true)

namespace plugfw::gui::win32 {

struct GlFunctions {
#define PLUGFW_GL_MEMBER(type, name, required) type name = nullptr;
    PLUGFW_GL_FUNCTIONS(PLUGFW_GL_MEMBER)
#undef PLUGFW_GL_MEMBER
};

// The calling thread's table.
GlFunctions& gl_functions() noexcept;

// Fills the calling thread's table from the context current on it. Returns the
// name of the first entry point OpenGL 3.0 must have but the context lacks, or
// null when all are there.
const char* load_gl_functions() noexcept;

}  // namespace plugfw::gui::win32

#define glActiveTexture (::plugfw::gui::win32::gl_functions().ActiveTexture)
#define glAttachShader (::plugfw::gui::win32::gl_functions().AttachShader)
#define glBindBuffer (::plugfw::gui::win32::gl_functions().BindBuffer)
#define glBindSampler (::plugfw::gui::win32::gl_functions().BindSampler)
#define glBindVertexArray (::plugfw::gui::win32::gl_functions().BindVertexArray)
#define glBlendEquation (::plugfw::gui::win32::gl_functions().BlendEquation)
#define glBlendEquationSeparate (::plugfw::gui::win32::gl_functions().BlendEquationSeparate)
#define glBlendFuncSeparate (::plugfw::gui::win32::gl_functions().BlendFuncSeparate)
#define glBufferData (::plugfw::gui::win32::gl_functions().BufferData)
#define glBufferSubData (::plugfw::gui::win32::gl_functions().BufferSubData)
#define glClipControl (::plugfw::gui::win32::gl_functions().ClipControl)
#define glCompileShader (::plugfw::gui::win32::gl_functions().CompileShader)
#define glCreateProgram (::plugfw::gui::win32::gl_functions().CreateProgram)
#define glCreateShader (::plugfw::gui::win32::gl_functions().CreateShader)
#define glDeleteBuffers (::plugfw::gui::win32::gl_functions().DeleteBuffers)
#define glDeleteProgram (::plugfw::gui::win32::gl_functions().DeleteProgram)
#define glDeleteShader (::plugfw::gui::win32::gl_functions().DeleteShader)
#define glDeleteVertexArrays (::plugfw::gui::win32::gl_functions().DeleteVertexArrays)
#define glDetachShader (::plugfw::gui::win32::gl_functions().DetachShader)
#define glDrawElementsBaseVertex (::plugfw::gui::win32::gl_functions().DrawElementsBaseVertex)
#define glEnableVertexAttribArray (::plugfw::gui::win32::gl_functions().EnableVertexAttribArray)
#define glGenBuffers (::plugfw::gui::win32::gl_functions().GenBuffers)
#define glGenVertexArrays (::plugfw::gui::win32::gl_functions().GenVertexArrays)
#define glGetAttribLocation (::plugfw::gui::win32::gl_functions().GetAttribLocation)
#define glGetProgramInfoLog (::plugfw::gui::win32::gl_functions().GetProgramInfoLog)
#define glGetProgramiv (::plugfw::gui::win32::gl_functions().GetProgramiv)
#define glGetShaderInfoLog (::plugfw::gui::win32::gl_functions().GetShaderInfoLog)
#define glGetShaderiv (::plugfw::gui::win32::gl_functions().GetShaderiv)
#define glGetStringi (::plugfw::gui::win32::gl_functions().GetStringi)
#define glGetUniformLocation (::plugfw::gui::win32::gl_functions().GetUniformLocation)
#define glLinkProgram (::plugfw::gui::win32::gl_functions().LinkProgram)
#define glShaderSource (::plugfw::gui::win32::gl_functions().ShaderSource)
#define glUniform1i (::plugfw::gui::win32::gl_functions().Uniform1i)
#define glUniformMatrix4fv (::plugfw::gui::win32::gl_functions().UniformMatrix4fv)
#define glUseProgram (::plugfw::gui::win32::gl_functions().UseProgram)
#define glVertexAttribPointer (::plugfw::gui::win32::gl_functions().VertexAttribPointer)
