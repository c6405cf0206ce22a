/*
 * Decodes a JPEG one scanline at a time into a pixel block owned by the ImageData. Failures inside
 * libjpeg, and those raised here with ERREXIT, go through jpegErrorExit and jump back into
 * read_JPEG_file, where a single branch cleans up.
 */
#include "image/JpegImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "utility/PrintLog.h"

namespace {

// pub must stay the first member: libjpeg passes back a pointer to it, which jpegErrorExit casts
// to the whole struct.
struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// libjpeg's default handler exits the process, and a replacement must not return to the library,
// so this one jumps out.
void jpegErrorExit(j_common_ptr cinfo) {
  JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->output_message)(cinfo);
  longjmp(err->jump, 1);
}

}  // namespace

int read_JPEG_file(const char* path, ImageData* out) {
  FILE* infile = std::fopen(path, "rb");
  if (infile == nullptr) {
    TAVLA_LOG(tavla::kLogError, "can't open %s\n", path);
    return kJpegCannotOpen;
  }
  jpeg_decompress_struct cinfo;
  JpegError jerr;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = jpegErrorExit;
  // Set before the first library call that can fail. infile does not change after this point, so
  // its value still holds after a jump.
  if (setjmp(jerr.jump)) {
    TAVLA_LOG(tavla::kLogError, "setjm error, is not good jpeg file");
    jpeg_destroy_decompress(&cinfo);
    std::fclose(infile);
    out->reset();
    return kJpegLibraryError;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, infile);
  jpeg_read_header(&cinfo, TRUE);
  // Grayscale comes out as RGB too, so every row holds exactly width x 3
  // bytes; colour spaces the library cannot turn into RGB end in its error.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 3) ERREXIT(&cinfo, JERR_BAD_J_COLORSPACE);

  const JDIMENSION width = cinfo.output_width;
  const size_t rowBytes = size_t{width} * 3;
  // This row belongs to the decompressor's image pool and is released with it, on the error path
  // too.
  JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 static_cast<JDIMENSION>(rowBytes), 1);
  if (!out->allocate(uint64_t{rowBytes} * cinfo.output_height)) ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
  out->width = static_cast<int32_t>(width);
  out->height = static_cast<int32_t>(cinfo.output_height);
  out->format = kGLRgb;
  uint8_t* dest = out->pixels;
  while (cinfo.output_scanline < cinfo.output_height) {
    jpeg_read_scanlines(&cinfo, buffer, 1);
    std::memcpy(dest, buffer[0], rowBytes);
    dest += rowBytes;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(infile);
  return 0;
}
