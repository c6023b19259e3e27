WAZ > 0
--
Call, BandADIF