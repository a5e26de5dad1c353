#pragma once

// How an export's files refer to each other.

#include <string>

namespace vemu::app::exporter {

// A URI reference to a file: the path's bytes, with every byte that a URI
// cannot hold as it is percent-encoded.
std::string uriOf(const std::string& path);

// The picture's path as seen from the folder of `output`: relative, so the
// output and its picture can move together. Only where no relative path
// exists (the output's folder unknown) the absolute path is written.
std::string pathFromOutput(const std::string& picture, const std::string& output);

// The last part of `path`: what a file names a companion beside it by.
std::string fileNameOf(const std::string& path);

}  // namespace vemu::app::exporter
