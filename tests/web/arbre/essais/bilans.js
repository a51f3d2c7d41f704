// Page des tests de la carte des bilans : monte carteBilans sur l'overlay donné.
import { carteBilans } from '/js/bilans.js';

const q = new URLSearchParams(location.search);
document.getElementById('zone').append(carteBilans({ id: q.get('id') || 'ov-ench', nom: q.get('nom') ?? 'Mes défis' }));
