--
Jane Doe <jane@doe.org>    @P @V
Sent @D at @T (@Z), file @F, @@home
