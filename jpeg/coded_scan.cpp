/*
 * Swaps a compressor's coefficient controller for one that calls the caller's function instead of
 * coding blocks. install() keeps the controller it found and the destructor puts it back through
 * info, so the CodedScan has to go before the compressor does.
 */
#include "jpeg/coded_scan.h"

#include "jpeg/internals.h"
#include "jpeg/libjpeg_internals.h"

struct CodedScan::Controller {
    jpeg_c_coef_controller pub {};
    j_compress_ptr info = nullptr;
    jpeg_c_coef_controller* own = nullptr;
    Write write;
    bool written = false;
};

CodedScan::CodedScan(std::unique_ptr<Controller> controller)
    : m_controller(std::move(controller))
{
}

CodedScan::~CodedScan() { m_controller->info->coef = m_controller->own; }

std::unique_ptr<CodedScan> CodedScan::install(j_compress_ptr info, Write write)
{
    if (!jpegInternals())
        return nullptr;
    auto controller = std::make_unique<Controller>();
    controller->info = info;
    controller->own = info->coef;
    controller->write = std::move(write);
    controller->pub.start_pass = [](j_compress_ptr, J_BUF_MODE) {};
    // Asked for each row of MCUs in turn: the whole scan at the first.
    controller->pub.compress_data = [](j_compress_ptr info, JSAMPIMAGE) -> boolean {
        // The cast holds because pub is the first member of Controller.
        Controller& self = *reinterpret_cast<Controller*>(info->coef);
        if (!self.written) {
            // Set before the call, so that a write that throws is not begun a second time.
            self.written = true;
            self.write(info);
        }
        return TRUE;
    };
    info->coef = &controller->pub;
    return std::unique_ptr<CodedScan>(new CodedScan(std::move(controller)));
}
