# cmake -DGROFF=groff -DIN=page.1 -DOUT=page.txt -P mantext.cmake: a manual page as plain
# ASCII text with CR LF line ends.
execute_process(COMMAND ${GROFF} -mandoc -Tascii -P-cbou ${IN}
                OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${IN}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
