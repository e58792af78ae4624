#pragma once

// The operating system's light/dark preference, read when a palette is built.
class SystemAppearance {
public:
    virtual ~SystemAppearance() = default;
    virtual bool prefersLight() const = 0;
};
