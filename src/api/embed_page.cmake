# Writes a C++ source that returns the status page's HTML (IN) as one raw string (OUT).
file(READ "${IN}" page)
string(FIND "${page}" ")meridox_page\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string's closing delimiter")
endif()
file(WRITE "${OUT}.tmp" "// Generated from status_page.html by embed_page.cmake; do not edit.\n"
  "#include \"api/status_page.h\"\n\nnamespace meridox::api {\n\n"
  "std::string_view StatusPageHtml() {\n  static constexpr std::string_view kPage = R\"meridox_page(${page})meridox_page\";\n"
  "  return kPage;\n}\n\n}  // namespace meridox::api\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
