First tagline
Second tagline
[COMMENT]Windows file
Last one without an end