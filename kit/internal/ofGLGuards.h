#pragma once
// Small guards that set a piece of GL state and restore it on scope exit.

#include <GL/gl.h>

namespace ofKitDetail {

// Enables (or disables) a capability and restores its previous state.
class GLCapabilityGuard {
public:
    explicit GLCapabilityGuard(GLenum capability, bool enable = true)
        : capability(capability), wasEnabled(glIsEnabled(capability) == GL_TRUE) {
        apply(enable);
    }
    ~GLCapabilityGuard() { apply(wasEnabled); }
    GLCapabilityGuard(const GLCapabilityGuard&) = delete;
    GLCapabilityGuard& operator=(const GLCapabilityGuard&) = delete;

private:
    void apply(bool enable) { enable ? glEnable(capability) : glDisable(capability); }
    GLenum capability;
    bool wasEnabled;
};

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
