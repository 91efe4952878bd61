#pragma once
// Small guards that set a piece of GL state and restore it on scope exit.

#include <GL/gl.h>

namespace ofKitDetail {

// Switches a piece of GL state on (or off) through the given pair of calls
// and restores its previous state; glIsEnabled reports both kinds used below.
template <void (*SwitchOn)(GLenum), void (*SwitchOff)(GLenum)>
class GLSwitchGuard {
public:
    explicit GLSwitchGuard(GLenum state, bool enable = true)
        : state(state), wasEnabled(glIsEnabled(state) == GL_TRUE) {
        apply(enable);
    }
    ~GLSwitchGuard() { apply(wasEnabled); }
    GLSwitchGuard(const GLSwitchGuard&) = delete;
    GLSwitchGuard& operator=(const GLSwitchGuard&) = delete;

private:
    void apply(bool enable) { enable ? SwitchOn(state) : SwitchOff(state); }
    GLenum state;
    bool wasEnabled;
};

// A capability such as GL_TEXTURE_2D.
using GLCapabilityGuard = GLSwitchGuard<glEnable, glDisable>;
// A client array such as GL_VERTEX_ARRAY.
using GLClientArrayGuard = GLSwitchGuard<glEnableClientState, glDisableClientState>;

// Sets a pixel-store parameter (e.g. GL_UNPACK_ALIGNMENT) and restores it.
class GLPixelStoreGuard {
public:
    GLPixelStoreGuard(GLenum name, GLint value) : name(name) {
        glGetIntegerv(name, &previous);
        glPixelStorei(name, value);
    }
    ~GLPixelStoreGuard() { glPixelStorei(name, previous); }
    GLPixelStoreGuard(const GLPixelStoreGuard&) = delete;
    GLPixelStoreGuard& operator=(const GLPixelStoreGuard&) = delete;

private:
    GLenum name;
    GLint previous = 0;
};

// Binds a 2-D texture and rebinds the previous one.
class GLTextureBindGuard {
public:
    explicit GLTextureBindGuard(GLuint texture) {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    ~GLTextureBindGuard() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous)); }
    GLTextureBindGuard(const GLTextureBindGuard&) = delete;
    GLTextureBindGuard& operator=(const GLTextureBindGuard&) = delete;

private:
    GLint previous = 0;
};

}  // namespace ofKitDetail
