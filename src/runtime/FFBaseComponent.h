#pragma once

#include <string>

// Common base of the media components (encoder, logger, media information, player): an About text.
class TFFBaseComponent {
public:
    virtual ~TFFBaseComponent() = default;

    const std::string& About() const { return about_; }
    void SetAbout(const std::string& about) { about_ = about; }

private:
    std::string about_;
};
