# launcher_embed(OUT_VAR TYPE ID FILE SYMBOL): links FILE into the executable
# as resource TYPE/ID through an assembler .incbin. The generated sources are
# rewritten only when they change, so a configure run rebuilds nothing.
function(launcher_embed out_var type id file symbol)
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  string(CONCAT asm_text
    "    .section .rodata\n"
    "    .global ${symbol}_begin\n"
    "    .global ${symbol}_end\n"
    "    .balign 16\n"
    "${symbol}_begin:\n"
    "    .incbin \"${file}\"\n"
    "${symbol}_end:\n"
    "    .byte 0\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  string(CONCAT src_text
    "#include \"platform/resources.h\"\n"
    "extern \"C\" const unsigned char ${symbol}_begin[];\n"
    "extern \"C\" const unsigned char ${symbol}_end[];\n"
    "namespace {\n"
    "[[maybe_unused]] const bool registered = [] {\n"
    "  platform::RegisterResource(\"${type}\", ${id}, {${symbol}_begin, ${symbol}_end});\n"
    "  return true;\n"
    "}();\n"
    "}  // namespace\n")
  file(CONFIGURE OUTPUT ${asm} CONTENT "${asm_text}" @ONLY)
  file(CONFIGURE OUTPUT ${src} CONTENT "${src_text}" @ONLY)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${file})
  set(${out_var} ${${out_var}} ${asm} ${src} PARENT_SCOPE)
endfunction()
