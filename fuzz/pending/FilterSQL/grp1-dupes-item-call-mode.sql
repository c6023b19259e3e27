Freq > 7
--

--
