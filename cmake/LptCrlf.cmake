# cmake -DIN=FILE -DOUT=FILE -P LptCrlf.cmake: copies a text with every line
# ending in CRLF, whatever it ended in (LF, CRLF or none at the very end).
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
if(NOT text MATCHES "\n$")
  string(APPEND text "\n")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
