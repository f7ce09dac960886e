[COMMENT]Choose a signature
[ALTSIG]/home/jane/WORK.SIG Work signature
[ALTSIG]/home/jane/HOME.SIG
[altsig]/home/jane/SHORT.SIG   Short one   
[Comment] --- end ---
