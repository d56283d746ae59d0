// Serving content blobs of the download location: Range requests ("bytes=N-") and
// scripted faults per blob (a body that drops halfway, a stall, wrong content).
#pragma once

#include <httplib.h>

#include <cstdint>
#include <memory>
#include <string>

namespace zn::standin {

// Answers a GET of one blob: 200 with the whole blob, 206 from the requested offset,
// 416 for an offset at or past its end; applies the next scripted fault of `digest`.
// With `tempo` above 0 all blob bodies together leave at most that many bytes per second.
void blob_senden(const std::string& digest, std::shared_ptr<const std::string> blob,
                 const httplib::Request& req, httplib::Response& res, std::uint64_t tempo = 0);

}  // namespace zn::standin
