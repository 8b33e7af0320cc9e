/*
 * Frames a log text with its label between double rows of 49 stars.
 */
#include "platform/SDKLog.h"

namespace Ferrule {

std::string SDKLog::Frame(std::string_view format, std::string_view label) {
  static const std::string stars(49, '*');
  std::string framed;
  // Four star rows with their newlines take 200 characters; the label and the text add one newline
  // each.
  framed.reserve(format.size() + label.size() + 4 * 50 + 4);
  framed.append(stars).append("\n").append(stars).append("\n").append(label).append("\n");
  framed.append(format);
  framed.append("\n").append(stars).append("\n").append(stars).append("\n");
  return framed;
}

}  // namespace Ferrule
