// The status page served at "/": one self-contained HTML file (status_page.html, built in).
#pragma once

#include <string_view>

namespace meridox::api {

std::string_view StatusPageHtml();

}  // namespace meridox::api
