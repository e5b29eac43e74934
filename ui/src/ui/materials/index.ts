/** Loads the document materials as their own chunk, on demand. */
export const loadMaterials = () => import('./Materials');
