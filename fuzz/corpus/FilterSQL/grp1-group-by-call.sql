1 = 1
--
Call