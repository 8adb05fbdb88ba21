#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Points the loader at the application's lib/ folder and loads every media library but avdevice;
// fails the calling test (fatally) with the loader's text when that does not work. Use as
// ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia()).
void LoadMedia();

// Runs a program with arguments, waits for it and returns its exit code (-1 when it did not start or
// crashed); its standard error goes to errorText when given.
int RunTool(const std::string& program, const std::vector<std::string>& arguments,
            std::string* errorText = nullptr);

// Runs ffmpeg ("-hide_banner -loglevel error -y" + arguments); fails the calling test when it fails.
void RunFFmpeg(const std::vector<std::string>& arguments);

} // namespace testsupport
