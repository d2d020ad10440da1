#pragma once

#include <cstdio>
#include <functional>
#include <memory>

#include <jpeglib.h>

// A compressor's one scan coded by its caller in place of libjpeg: jpeg_finish_compress() asks `write` once for the
// scan's data, between the scan's header and the end of the file, and libjpeg still writes every marker and checks
// the tables. It takes the place of the compressor's coefficient controller, which is what asks for the scan's data;
// handed no block, libjpeg's own entropy coder then writes nothing (replacing that coder instead would mean reaching
// into its private state, which it resets as each pass starts). One of libjpeg's internals (jpeg/internals.h).
class CodedScan {
public:
    using Write = std::function<void(j_compress_ptr info)>;

    // After jpeg_write_coefficients(); null where the internals are not reached (jpegInternals()), and libjpeg then
    // codes the scan itself. Until it goes, which gives the compressor its own controller back.
    static std::unique_ptr<CodedScan> install(j_compress_ptr info, Write write);
    ~CodedScan();
    CodedScan(const CodedScan&) = delete;
    CodedScan& operator=(const CodedScan&) = delete;

    struct Controller;

private:
    explicit CodedScan(std::unique_ptr<Controller> controller);

    std::unique_ptr<Controller> m_controller;
};
