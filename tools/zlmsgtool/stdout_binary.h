// Standard output without newline translation, so the text form's CR LF reach it unchanged.
#pragma once
void SetStdoutBinary();
