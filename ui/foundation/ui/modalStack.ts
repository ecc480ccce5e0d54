// Window-level shortcuts stand down while a modal dialog is open; the layer stack knows.
export { isDialogOpen as isModalOpen } from './layerStack';
