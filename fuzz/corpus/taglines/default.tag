; Taglines for Orvenix
[COMMENT] Classic lines
A clean desk is a sign of a sick mind.
Backup not found: (A)bort (R)etry (P)anic
% ignored line
[ALTLIST] /home/jane/MORE.TAG
[comment] lower-case tag
[Other] not a tag at all
Eat right, stay fit, die anyway.

Never trust a computer you can't throw out a window.
