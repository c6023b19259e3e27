Call LIKE 'K1A%'
--
Call, BandADIF