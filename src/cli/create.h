// A new image file, written whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>

// Creates the file path, which must not exist in any form (a symbolic link
// too, even one that points nowhere), and writes the len bytes of image into
// it. A failed or short write removes the file again, and so does SIGINT,
// SIGTERM, SIGHUP or SIGQUIT (Ctrl-C or closing the console on Windows) while
// the file is half made: the signal then ends the program as it would have.
// Prints "Can't create image: %s \n" or "Can't write image %s! \n" with path
// to standard error. Returns 1 when the file is complete, else 0.
int create_image(const char* path, const std::uint8_t* image, std::size_t len);
