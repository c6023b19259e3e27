#pragma once
// Kavro3's DX cluster window: its class for CreateAndShowForm ("Cluster"),
// its view save, and the cluster hooks the main window fills.
class TMainForm;
class TClusterForm;
void InstallClusterLink(TMainForm& mainForm);
// The open cluster window; null when none.
TClusterForm* ClusterForm();
