# Writes the shipped rules file into a source file as bytes, so that the program carries the
# file itself and reads it as a designer's file is read.
# Run as: cmake -DRULES_JSON=<file> -DOUT=<file> -P EmbedRules.cmake
file(READ ${RULES_JSON} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
       "\\1\n    " bytes "${bytes}")
set(text "// Made by EmbedRules.cmake from rules.json; the build writes it again when that changes.\n")
string(APPEND text "namespace rules {\n\nconst char* shippedRulesText() {\n")
string(APPEND text "    static const char bytes[] = {\n    ${bytes}0x00};\n    return bytes;\n}\n\n")
string(APPEND text "}  // namespace rules\n")
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
