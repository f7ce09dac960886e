-- 
Jane
@