// The pieces of a libpng writer the tests make their own PNG files with: into a string, under
// libpng's error jump.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <string>

namespace kelvara::test {

// libpng's write function for a std::string handed over as the io pointer.
inline void AppendToString(png_structp png, png_bytep data, std::size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Writes the header, the rows and the end; false when libpng failed. setjmp's own frame: only
// pointers and plain values here.
inline bool WritePngRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace kelvara::test
