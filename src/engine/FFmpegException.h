#pragma once

#include <stdexcept>
#include <string>

// The engine's exception for option, setup and run failures; its message is the text the user sees.
class FFmpegException : public std::runtime_error {
public:
    explicit FFmpegException(const std::string& Message) : std::runtime_error(Message) {}
};
