; Kovrin demo script: identify the station, then write eight bytes and read them back.
; The bytes are the image's own at 0x000110, so the memory still equals the image.
I000000
!KOVRIN

W000110<9306F6BF9CE506E0
!*000110
R000110,8
!9306F6BF9CE506E0
